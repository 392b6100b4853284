// Command-line front of the board writer.
int main() { return 0; }
