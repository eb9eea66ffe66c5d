#include "reports/ui/loaddoc.h"
