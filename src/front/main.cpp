/*
 * Passes the arguments to ovikmain, which ends the process itself and never returns.
 */
#include "front/front.h"

int
main(int argc, char **argv)
{
	ovikmain(argc, argv);
}
