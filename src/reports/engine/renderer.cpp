#include "reports/engine/renderer.h"
