#include "reports/ui/reportpreview.h"
