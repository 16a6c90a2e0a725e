// Terravane's entry point. The window does not exist yet: this runs the
// start-up that is built so far and says so.
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("Terravane: the map window is not built yet; start-up ran as far as it exists.\n");
    return 0;
}
