#include "reports/engine/fonts.h"
