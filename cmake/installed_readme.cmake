# The README as installed in share/doc/lumo: what it links to under docs/ is installed beside it,
# so its links lose the docs/ folder, and the licence is in the copyright file there.
#   cmake -DIN=README.md -DOUT=build/doc/README.md -P installed_readme.cmake
file(READ ${IN} text)
string(REPLACE "[docs/" "[" text "${text}")
string(REPLACE "](docs/" "](" text "${text}")
string(REPLACE "[LICENSE](LICENSE)" "[copyright](copyright)" text "${text}")
file(WRITE ${OUT} "${text}")
