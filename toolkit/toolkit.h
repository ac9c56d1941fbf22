// The screen and dialog toolkit: text cells in text mode and graphics, colour
// slots, boxes, keys and mouse, dialogs, key bars, fields and editors, file services,
// context help, printer output.
#pragma once

#include "screen.h"
#include "colors.h"
#include "boxes.h"
#include "keys.h"
#include "messages.h"
#include "keybar.h"
#include "fields.h"
#include "files.h"
#include "help.h"
#include "print.h"
