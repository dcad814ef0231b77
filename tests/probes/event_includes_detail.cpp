// Built as a part of the events layer would be: the detail layout stands above the events, so
// this include must not be found. The layer tests build it with the events' include path (the
// build fails) and with the detail screen's (it builds), so the failure is the layering's.
#include "detail/DetailLayout.h"
#include "event/EventTable.h"

int EventLayerProbe() { return kalomer::EventTable{}.Count(); }
