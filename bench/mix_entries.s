| Tells the benchmark where the two routines are.
        .long   mix, leaf
