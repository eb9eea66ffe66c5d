#include "reports/engine/sources.h"
