#include "reports/engine/expression.h"
