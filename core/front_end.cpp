/*
 * Holds the one FrontEnd record, all null until start-up fills it.
 */
#include "core/front_end.h"

FrontEnd front_end;
