#include "reports/docsettings.h"
