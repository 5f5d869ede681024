// main.cpp: the varnel program; it takes no arguments and never returns normally.
#include "protocol/uci.h"

int main() {
    uci_main();
}
