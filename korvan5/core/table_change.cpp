// Changes of the work table and its stored measurements, made whole or not at all.
#include "core/table_change.h"

#include "core/tables/areas.h"
#include "toolkit.h"

bool change_tables(const std::function<void(db_group&)>& change) {
    area_guard back;
    bool was_free[DB_AREAS];
    for (int a = 0; a < DB_AREAS; a++) was_free[a] = db_areas[a].data_handle < 0;
    try {
        db_error_scope scope;
        db_group group;
        change(group);
        group.commit();
        return true;
    } catch (const db_error& e) {
        // The areas the change opened and left behind are closed; the others
        // hold their tables as they were.
        try {
            db_error_scope scope;
            for (int16_t a = 0; a < DB_AREAS; a++)
                if (was_free[a] && db_areas[a].data_handle >= 0) close_db_area(a);
        } catch (const db_error&) {
        }
        message_box(e.what(), 1, button_list);
        return false;
    }
}
