/* The floor for a Ctrl-C in the first instants after exec: a static C program whose first
 * act in main is to catch SIGINT, as a careful program written without start-up hooks
 * would. Caught, the signal ends it with exit code 1; otherwise it waits up to a second
 * for a key and ends with 0. ctrl_c_at_start holds the door against it. */
#include <poll.h>
#include <signal.h>
#include <unistd.h>

static void OnInterrupt(int signalNumber) {
  (void)signalNumber;
  _exit(1);
}

int main(void) {
  signal(SIGINT, OnInterrupt);
  struct pollfd key = {STDIN_FILENO, POLLIN, 0};
  poll(&key, 1, 1000);
  return 0;
}
