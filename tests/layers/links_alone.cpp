// A program that only has to link: every object of one layer's library, with
// the layers below it and nothing above.
int main() { return 0; }
