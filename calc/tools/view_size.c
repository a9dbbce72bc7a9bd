/* The size of the viewer core's block on the target: the size of this object's one symbol. */
#include "qv_view.h"

const char qv_view_size[sizeof(qv_view)] = {0};
