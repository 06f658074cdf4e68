#pragma once
// Screens of different folders that open one another through a hook each (the zone screen's
// ride graph, the manual entry's share dialog, the route search's detail screen) are linked
// here once at start-up, so neither folder includes the other.
void linkScreens();
