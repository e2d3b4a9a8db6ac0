// Placeholder until the path layer lands.
#include "devpath/path.h"
