// The engine's questions, boxes and progress box without the toolkit: scripted
// answers first, then the console text screen.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "db_ui.h"
#include "pc.h"

int (*db_ask)(const char* text) = db_ask_default;
void (*db_tell)(const char* text) = db_tell_default;
void (*db_progress_open)(const char* text) = db_progress_open_default;
void (*db_progress_step)(int32_t done, int32_t total) = db_progress_step_default;
void (*db_progress_close)() = db_progress_close_default;

namespace {
std::deque<int> g_answers;
std::vector<std::string> g_log;
}  // namespace

void db_ui_log_add(char kind, const char* text) {
    if (g_log.size() >= 1000) g_log.erase(g_log.begin());
    g_log.push_back(std::string(1, kind) + text);
}

void db_ui_push_answer(int answer) { g_answers.push_back(answer); }
void db_ui_clear_answers() { g_answers.clear(); }
int db_ui_answers_left() { return (int)g_answers.size(); }
int db_ui_log_count() { return (int)g_log.size(); }
const char* db_ui_log_text(int i) { return i >= 0 && i < (int)g_log.size() ? g_log[(size_t)i].c_str() : ""; }
void db_ui_log_clear() { g_log.clear(); }

int db_ask_default(const char* text) {
    if (!g_answers.empty()) {
        int a = g_answers.front();
        g_answers.pop_front();
        return a;
    }
    cputs("\r\n");
    cputs(text);
    cputs("  (Нет/Да) ");
    for (;;) {
        uint16_t k = bios_key_read();
        uint8_t c = (uint8_t)(k & 0xFF);
        // "Д"/"д", or the Latin key under it (L), or y: yes; "Н"/"н", n, Enter, Esc: no.
        // CP866: 0x84 "Д", 0xA4 "д", 0x8D "Н", 0xAD "н".
        if (c == 0x84 || c == 0xA4 || c == 'L' || c == 'l' || c == 'Y' || c == 'y') return 2;
        if (c == 0x8D || c == 0xAD || c == 'N' || c == 'n' || c == 0x0D || c == 0x1B) return 1;
    }
}

void db_tell_default(const char* text) {
    cputs("\r\n");
    cputs(text);
    cputs("  ENTER для продолжения");
    for (;;) {
        uint16_t k = bios_key_read();
        if ((k & 0xFF) == 0x0D || (k & 0xFF) == 0x1B) return;
    }
}

void db_progress_open_default(const char*) {}
void db_progress_step_default(int32_t, int32_t) {}
void db_progress_close_default() {}
