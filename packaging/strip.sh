#!/bin/sh
# The strip of the package's programs, as Debian's own packaging strips them: the symbols, and
# the compilers' .comment notes that nothing reads.
exec strip --remove-section=.comment --remove-section=.note "$@"
