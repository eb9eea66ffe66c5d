#include "reports/ui/reportoutput.h"
