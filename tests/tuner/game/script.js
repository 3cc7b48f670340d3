// The game bundled on its own, the package's nitrate-webgl.js in a script
// tag before it.
import { makeGame } from './film-game.js';

window.game = makeGame(window.NitrateFilm);
