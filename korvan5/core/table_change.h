// Changes of the work table and its stored measurements (tabl.dtk and the
// grafic.dtk records keyed by its record numbers) made whole or not at all.
#pragma once

#include <functional>

#include "db.h"

// Runs change inside a group of tables: it joins each table before changing it.
// At every point a run may stop at, the tables of the group hold all of the
// change or none of it. A write that fails (a full disk) shows its message in a
// box and leaves every table of the group as it was; the work goes on. The
// caller's work area is current afterwards. True when the change is in place.
bool change_tables(const std::function<void(db_group&)>& change);
