/* SPDX-License-Identifier: MIT */
/* The floor: what any process costs to start and end, built static by the benchmark. */
int main(void) { return 0; }
