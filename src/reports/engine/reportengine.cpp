#include "reports/engine/reportengine.h"
