// placeholder until the silent cases land
#include <gtest/gtest.h>
