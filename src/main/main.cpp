#include <cstdio>

int main() {
    std::puts("fennowlark");
    return 0;
}
