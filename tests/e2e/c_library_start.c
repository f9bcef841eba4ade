/* A program that does nothing, linked as the door is: what it asks of the kernel is the C
 * library's own start and end, which the trace of the door's first calls is held against. */
int main(void) { return 0; }
