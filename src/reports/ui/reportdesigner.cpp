#include "reports/ui/reportdesigner.h"
