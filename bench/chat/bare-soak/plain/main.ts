// The same answers as finished HTML, as the chat's page drew its first one, with no framework: each
// question and each finished answer is added to the list as markup; a new conversation empties it.
import { runSoak } from '../soak';

const rows = window.soakSettings.rows!;
const root = document.getElementById('root')!;
root.innerHTML = rows.list;
const list = root.firstElementChild as HTMLElement;
const end = document.createElement('div');
list.appendChild(end);
const add = (html: string) => {
  end.insertAdjacentHTML('beforebegin', html);
  end.scrollIntoView({ behavior: 'smooth', block: 'end' });
};

void runSoak({
  newConversation() {
    list.replaceChildren(end);
  },
  ask() {
    add(rows.question);
  },
  grow() {},
  finish() {
    add(rows.answer);
  },
});
