// Program entry of hexesc.
int main() { return 0; }
