/* The size of the kit's state block on the target: the size of this object's one symbol. */
#include "qv.h"

const char qv_state_size[sizeof(qv_state)] = {0};
