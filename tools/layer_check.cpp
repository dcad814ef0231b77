// Links one layer's every object with the layers below it: an upward reference fails to link.
int main() { return 0; }
