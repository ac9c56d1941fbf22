// Changes of the work table and its stored measurements, made whole or not at all.
#include "core/table_change.h"

#include "toolkit.h"

bool change_tables(const std::function<void(db_group&)>& change) {
    try {
        db_error_scope scope;
        db_group group;
        change(group);
        group.commit();
        return true;
    } catch (const db_error& e) {
        message_box(e.what(), 1, button_list);
        return false;
    }
}
