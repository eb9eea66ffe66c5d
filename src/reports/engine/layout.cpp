#include "reports/engine/layout.h"
