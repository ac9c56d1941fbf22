// Work areas by name and the guards over them.
#include "core/tables/areas.h"

#include "db.h"
#include "toolkit.h"

// Selects a work area for a scope and returns to the caller's at its end; table_scope also opens
// and closes a table there.
area_guard::area_guard() : caller_(current_area()) {}

area_guard::area_guard(int16_t area) : caller_(current_area()) { select_area(area); }

area_guard::~area_guard() { select_area(caller_); }

namespace {

int16_t area_for(int16_t area) {
    if (area != ANY_FREE_AREA) return area;
    int16_t a = free_area();
    if (a < 0) fatal_exit("Нет свободной рабочей области!", 1);
    return a;
}

}  // namespace

table_scope::table_scope(const char* name) : table_scope(name, ANY_FREE_AREA) {}

table_scope::table_scope(const char* name, int16_t area) : area_(area_for(area)) {
    select_area(area_);
    open_db(name);
}

// The members are destroyed after this body, so back_ reselects the caller's area once the table
// is closed.
table_scope::~table_scope() { close_db_area(area_); }
