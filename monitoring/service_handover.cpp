#include "monitoring/service_handover.h"

namespace mg {

bool g_serviceWasRunning = false;

}  // namespace mg
