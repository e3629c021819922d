/* A stand-in for sudo (and for the interpreter) in the benchmarks: it exits
 * 0 at once, so that what is measured is the cost of starting it, not its
 * work. Built statically by run.sh: no dynamic loader, the cheapest program
 * a launcher can start. */
int main(void) { return 0; }
