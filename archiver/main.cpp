// archiver: copies saved sets between the work database and an archive.
// For now it starts the screen, shows that boxes and menus work, and ends.
#include "pc.h"
#include "toolkit.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    pc_init("archiver", PC_DISPLAY_WINDOW);
    init_screen();
    init_graph();
    set_color(2);
    clear_window(1, 1, 80, 25);
    set_color(11);
    frame_double(1, 1, 80, 25);
    static const char* items[] = {"Копировать", "Удалить", "Переименовать", "Выход"};
    static const char* keys[] = {"  arc1", "  arc2", "  arc3", "  arc4"};
    int16_t choice = 1;
    do {
        menu(30, 8, 4, &choice, items, keys, "Архив");
        if (choice >= 1 && choice <= 3) message_box("Эта функция ещё не готова", 1, button_list);
    } while (choice >= 1 && choice <= 3);
    exit_program();
}
