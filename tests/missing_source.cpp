int main() { return 1; }  // stands in for a test program whose sources are not written yet
