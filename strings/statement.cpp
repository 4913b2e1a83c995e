/*
 * Finishes a statement: frees temporaries back to the mark before any pending-event hook runs.
 */
#include "strings/statement.h"

#include "core/errors.h"
#include "core/runtime_state.h"

void end_statement(uint32_t line, uint32_t temp_mark) {
  release_temporaries(temp_mark);
  if (runtime_state.event_pending.load()) statement_hook(line);
}
