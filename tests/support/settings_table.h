#pragma once

namespace nitrate::testing {

// Set commands of every shape the tests run sessions with: the looks', the
// extremes of each value, the effect switched off, and texts that are not
// set commands at all.
inline constexpr const char* kSessionCommands[] = {
    "s,3,2,1,100,150,5", "s,1,1,0,25,25,0",   "s,2,2,1,50,80,0",         "s,4,5,2,250,300,0",
    "s,6,9,4,500,600,0", "s,12,40,9,800,800,1", "s,0,0,0,50,0,0",        "s,-1,1,1,1,1,1",
    "s,2000,-3,200,-60,300,2", "s,6,127,64,500,25,0", "s",               "x,1,2"};

}  // namespace nitrate::testing
