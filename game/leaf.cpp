#include "toeizan.h"
