# The README as installed in share/doc/lumo: what it links to under docs/ is installed beside it,
# so its links lose the docs/ folder. cmake -DIN=README.md -DOUT=build/doc/README.md -P this
file(READ ${IN} text)
string(REPLACE "[docs/" "[" text "${text}")
string(REPLACE "](docs/" "](" text "${text}")
file(WRITE ${OUT} "${text}")
