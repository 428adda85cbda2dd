#include "app_entry.h"

extern "C" int tundroAppMain()
{
    return 0;
}
