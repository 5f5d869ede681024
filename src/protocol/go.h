// protocol/go.h: the "go" command and the commands that steer a running search.
#pragma once

void parse_go(const char* line);  // a whole "go ..." line, run to its end
void go_stop();                   // "stop" while searching: every search thread must stop
void go_ponderhit();              // "ponderhit" while searching: the search is no longer infinite
