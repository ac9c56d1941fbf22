// Analysis protocols built from the stored results: the element grid and the
// units and kind menus, the recalculation of a stored result into the
// protocol's units (liquid, dry and air samples), the four builders that write
// prot.dtk afresh, and the two protocol screens with their printouts. The
// protocol in hand is prot.dtk (core/tables/prot_table.h).
#pragma once

#include <cstdint>

#include "core/tables/prot_table.h"
#include "records/protocol_state.h"

constexpr int PROT_ELEMENTS = PROT_COLUMNS;
constexpr float OVER_LIMIT = -2.0f;

enum prot_units_value : int16_t { PU_UG_L = 0, PU_MG_L = 1, PU_PERCENT = 2, PU_MG_KG = 3, PU_MG_M3 = 4 };
extern const char* const units_menu[5];

extern int16_t prot_elem_flag[PROT_ELEMENTS];    // 1: chosen in the element grid
extern char prot_code[11];                       // the code of the last analysis protocol
// The id of the saved protocol the screens show, 0 while they show a new one.
extern int32_t viewed_protocol_id;

// Element grid, units menu, kind menu: 0 cancelled, 1 flow of samples, 2 analysis.
int16_t select_prot_elements();
// The 1-based column of an element, 0 when it is not a column.
int16_t elem_column(int16_t element);
// 1 built, 0 cancelled or refused. Expect baza.dtk with its index in the
// stored results' area and srok_first_rec / srok_end set; leave that area
// current. prot.dtk is built in the front area, the sample tables read in the
// auxiliary one.
int16_t make_prot_potok();
int16_t make_prot_potok_vozd();
int16_t make_prot_analiz();
int16_t make_prot_analiz_vozd();

// One stored result (concentration x, units u, dilution d) in the protocol's
// units p, with the flask volume v and mass m (dry) or the coefficient k (air).
// *unencodable is set for a below-limit value that reaches 5000 in those units.
float prot_recalc(float x, int16_t u, float d, int16_t p, float v, float m, double k, bool* unencodable);
// The air coefficient: 1000 Vs over the air volume reduced to normal conditions.
double air_coefficient(int va, int vs, int p1, int p2, int t1, int t2);

// The browser's F6 and F7: build a protocol and show it; choose a saved one and
// show it.
void build_and_show_protocol();
void view_saved_protocol();
void clear_protocol_choice();

// The protocol screens (prot.dtk in the front area meanwhile; the stored
// results' area current after).
void edit_prot_potok();
void edit_prot_analiz();
// The printouts through the templates forma.dat and forma1.dat.
void print_prot_potok(const char* date);
void print_prot_analiz(const char* object);
// The text of a cell, 8 characters, in the column's format.
void prot_cell_text(float value, float format, char* out);

void reset_protocol();
