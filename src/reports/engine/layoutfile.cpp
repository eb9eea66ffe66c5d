#include "reports/engine/layoutfile.h"
