// The page help: one entry per screen, in the order in which the entries are searched.
import type { PageHelpContent, PageHelpEntry } from './pageHelpTypes';

type Texts = Omit<PageHelpContent, 'related' | 'shortcuts'>;

function entry(
  route: string,
  icon: string,
  manualGroup: PageHelpEntry['manualGroup'],
  manualOrder: number,
  en: Texts,
  nb: Texts,
  related: string[] = [],
  shortcuts: { keys: string; en: string; nb: string }[] = [],
): PageHelpEntry {
  const finish = (texts: Texts, language: 'en' | 'nb'): PageHelpContent => ({
    ...texts,
    ...(shortcuts.length > 0 ? { shortcuts: shortcuts.map((s) => ({ keys: s.keys, description: s[language] })) } : {}),
    ...(related.length > 0 ? { related } : {}),
  });
  return { route, icon, manualGroup, manualOrder, nb: finish(nb, 'nb'), en: finish(en, 'en') };
}

export const pageHelpEntries: readonly PageHelpEntry[] = [
  entry(
    '/onboarding',
    'log-in',
    'getting-started',
    100,
    {
      title: 'Sign-in and first-time setup',
      intro:
        'This is where Corvina connects to your Tamrik account. Until you have signed in, the rest of the program stays closed.',
      sections: [
        {
          heading: 'Sign in with Tamrik',
          body: 'Press the sign-in button. Your default web browser opens the Tamrik sign-in page; when you have signed in there, the browser hands you back to Corvina and the window continues by itself.\n• The sign-in is kept in your desktop keyring (Secret Service), not in a file.\n• You stay signed in across restarts until you log out.',
        },
        {
          heading: 'Create an account',
          body: 'No account yet? The register link opens the Tamrik registration page in your browser. New accounts come with starter credits, so you can try the chat at once.',
        },
        {
          heading: 'Pick language and theme',
          body: 'Choose English or Norsk and a dark or light theme before you sign in. Both can be changed later under Settings > Appearance or from the title bar.',
        },
      ],
      tips: [
        'If the browser does not open, check that a default browser is set for your desktop (xdg-open is used).',
        'Sign-in waits for the browser for a few minutes; press the button again if you closed the tab.',
      ],
    },
    {
      title: 'Innlogging og førstegangsbruk',
      intro: 'Her kobler Corvina seg til Tamrik-kontoen din. Resten av programmet er stengt til du har logget inn.',
      sections: [
        {
          heading: 'Logg inn med Tamrik',
          body: 'Trykk på innloggingsknappen. Standardnettleseren åpner Tamriks innloggingsside; når du har logget inn der, sender nettleseren deg tilbake til Corvina, og vinduet fortsetter av seg selv.\n• Innloggingen lagres i skrivebordets nøkkelring (Secret Service), ikke i en fil.\n• Du forblir innlogget mellom omstarter til du logger ut.',
        },
        {
          heading: 'Opprett en konto',
          body: 'Har du ikke konto ennå? Registreringslenken åpner Tamriks registreringsside i nettleseren. Nye kontoer får startkreditter, så du kan prøve chatten med en gang.',
        },
        {
          heading: 'Velg språk og tema',
          body: 'Velg English eller Norsk og mørkt eller lyst tema før du logger inn. Begge deler kan endres senere under Innstillinger > Utseende eller fra tittellinjen.',
        },
      ],
      tips: [
        'Hvis nettleseren ikke åpnes, sjekk at skrivebordet har en standardnettleser (xdg-open brukes).',
        'Innloggingen venter på nettleseren i noen minutter; trykk på knappen igjen hvis du lukket fanen.',
      ],
    },
  ),
  entry(
    '/welcome',
    'sparkles',
    'getting-started',
    110,
    {
      title: 'Welcome wizard',
      intro: 'A short set-up after your first sign-in: how you want to pay for your AI use.',
      sections: [
        {
          heading: 'Choose payment mode',
          body: 'Corvina credits: prepaid credits on your Tamrik account pay for every answer, for all models.\nOwn key: you bring your own provider keys (OpenAI, Anthropic, Google, Mistral) and pay the provider directly.',
        },
        {
          heading: 'What do you get?',
          body: 'Both modes give you the chat, the knowledge base, savings figures and reports.\n• With credits, requests go through the KESTREL proxy, which compresses prompts and remembers earlier facts.\n• With your own key, you choose per provider and see the cost of each answer.',
        },
        {
          heading: 'Finish and get going',
          body: 'Press continue. With your own keys you land on My API Keys to add them; with credits you go straight to the chat.',
        },
      ],
    },
    {
      title: 'Velkommen-veiviser',
      intro: 'Et kort oppsett etter første innlogging: hvordan du vil betale for AI-bruken din.',
      sections: [
        {
          heading: 'Velg betalingsmodus',
          body: 'Corvina-kreditter: forhåndsbetalte kreditter på Tamrik-kontoen betaler for hvert svar, for alle modeller.\nEgen nøkkel: du bruker egne leverandørnøkler (OpenAI, Anthropic, Google, Mistral) og betaler leverandøren direkte.',
        },
        {
          heading: 'Hva får du?',
          body: 'Begge modusene gir deg chatten, kunnskapsbasen, sparetall og rapporter.\n• Med kreditter går forespørslene gjennom KESTREL-proxyen, som komprimerer prompter og husker tidligere fakta.\n• Med egen nøkkel velger du per leverandør og ser kostnaden for hvert svar.',
        },
        {
          heading: 'Fullfør og kom i gang',
          body: 'Trykk fortsett. Med egne nøkler havner du på Mine API-nøkler for å legge dem inn; med kreditter går du rett til chatten.',
        },
      ],
    },
  ),
  entry(
    '/chat',
    'message-square',
    'main-app',
    200,
    {
      title: 'Chat — your main workspace',
      intro:
        'Talk to the AI models. Conversations are listed on the left and kept in the local database on this machine.',
      sections: [
        {
          heading: 'Send a message',
          body: 'Type in the field at the bottom and press Enter. Shift+Enter starts a new line. The answer streams in as it is written.',
        },
        {
          heading: 'Switch models',
          body: 'The model picker above the field lists the models your account may use. Models that need a key you have not added are shown greyed out with the reason.',
        },
        {
          heading: 'Token Budget slider',
          body: 'Five levels from maximum saving (1) to maximum performance (5); 3 is balanced and the default.\n• Lower levels compress harder and cost less.\n• Higher levels keep more of your prompt as written.',
        },
        {
          heading: 'Quick commands',
          body: 'Type "/" at the start of the field for ready-made prefixes: brief answer, bullet points, code only, step by step, translate and more.',
        },
        {
          heading: 'Savings ticker and memory graph',
          body: 'The ticker sums what compression has saved. The memory graph shows how much context each turn sends; a flat line means memory cost stays constant as the conversation grows.',
        },
        {
          heading: 'Recall badge',
          body: 'When KESTREL recalled facts from earlier conversations, a badge under the answer says how many. Open it to see the sources.',
        },
      ],
    },
    {
      title: 'Chat — hovedarbeidsflaten',
      intro: 'Snakk med AI-modellene. Samtalene står til venstre og lagres i den lokale databasen på denne maskinen.',
      sections: [
        {
          heading: 'Send en melding',
          body: 'Skriv i feltet nederst og trykk Enter. Shift+Enter gir ny linje. Svaret strømmer inn mens det skrives.',
        },
        {
          heading: 'Bytt modell',
          body: 'Modellvelgeren over feltet viser modellene kontoen din kan bruke. Modeller som trenger en nøkkel du ikke har lagt inn, vises nedtonet med årsaken.',
        },
        {
          heading: 'Token Budget-slider',
          body: 'Fem nivåer fra maksimal sparing (1) til maksimal ytelse (5); 3 er balansert og standard.\n• Lave nivåer komprimerer mer og koster mindre.\n• Høye nivåer beholder mer av prompten slik du skrev den.',
        },
        {
          heading: 'Hurtigkommandoer',
          body: 'Skriv «/» først i feltet for ferdige prefikser: kort svar, punktliste, bare kode, steg for steg, oversett og flere.',
        },
        {
          heading: 'Spareteller og minnegraf',
          body: 'Telleren summerer hva komprimeringen har spart. Minnegrafen viser hvor mye kontekst hver runde sender; en flat linje betyr at minnekostnaden holder seg konstant når samtalen vokser.',
        },
        {
          heading: 'Recall-badge',
          body: 'Når KESTREL hentet fakta fra tidligere samtaler, viser et merke under svaret hvor mange. Åpne det for å se kildene.',
        },
      ],
    },
    ['/knowledge', '/credit-balance', '/settings'],
    [
      { keys: 'Ctrl+N', en: 'New conversation', nb: 'Ny samtale' },
      { keys: 'Enter', en: 'Send message', nb: 'Send melding' },
      { keys: 'Shift+Enter', en: 'New line without sending', nb: 'Ny linje uten å sende' },
      { keys: 'Esc', en: 'Close open menus', nb: 'Lukk åpne menyer' },
      { keys: 'Alt+L', en: 'Open QuickChat overlay', nb: 'Åpne QuickChat-overlegg' },
      { keys: 'F1', en: 'Help for this page', nb: 'Hjelp for denne siden' },
    ],
  ),
  entry(
    '/dashboard',
    'layout-dashboard',
    'main-app',
    210,
    {
      title: 'Dashboard',
      intro: 'An overview of your account: balance, this month’s use and the way to the detailed figures.',
      sections: [
        {
          heading: 'Balance card',
          body: 'Your credit balance and any unspent bonus, in your display currency. The colour turns yellow and red as the balance nears your warning thresholds.',
        },
        {
          heading: 'Usage this month',
          body: 'Tokens used, tokens saved by compression and what the month has cost so far.',
        },
        { heading: 'Shortcuts', body: 'Buttons to buy credits, open token analytics and open your profile.' },
      ],
    },
    {
      title: 'Dashboard',
      intro: 'En oversikt over kontoen: saldo, månedens forbruk og veien videre til detaljtallene.',
      sections: [
        {
          heading: 'Saldokort',
          body: 'Kredittsaldoen og eventuell ubrukt bonus, i visningsvalutaen din. Fargen blir gul og rød når saldoen nærmer seg varslingsgrensene.',
        },
        {
          heading: 'Forbruk denne måneden',
          body: 'Brukte tokens, tokens spart ved komprimering og hva måneden har kostet så langt.',
        },
        { heading: 'Snarveier', body: 'Knapper for å kjøpe kreditter, åpne token-analysen og åpne profilen.' },
      ],
    },
    ['/credit-balance', '/analytics', '/profile'],
  ),
  entry(
    '/credit-balance',
    'wallet',
    'economy',
    300,
    {
      title: 'Balance and buying credits',
      intro: 'Everything about your prepaid credits: what you have, what you have spent and how to top up.',
      sections: [
        {
          heading: 'Balance types',
          body: '• Paid balance: credits you have bought.\n• Bonus: free starter credits, spent before the paid balance.\n• Total available: the two together.',
        },
        {
          heading: 'Buy credits',
          body: 'Choose an amount and pay on Tamrik’s payment page, which opens in your browser. The new balance shows here when you come back (or press the refresh arrow in the title bar).',
        },
        {
          heading: 'Refunds',
          body: 'Unused purchases can be refunded from the history list within the period Tamrik’s terms allow.',
        },
        {
          heading: 'Low balance',
          body: 'Below your warning threshold the balance turns yellow, below the critical one red, and a desktop notification appears once per level. Automatic top-up can refill the balance for you.',
        },
      ],
      tips: [
        'Choose the display currency in the title bar; you are always billed in USD.',
        'Set up e-mail alerts under Settings > Notifications.',
      ],
    },
    {
      title: 'Saldo og kjøp av kreditter',
      intro: 'Alt om de forhåndsbetalte kredittene: hva du har, hva du har brukt og hvordan du fyller på.',
      sections: [
        {
          heading: 'Saldotyper',
          body: '• Betalt saldo: kreditter du har kjøpt.\n• Bonus: gratis startkreditter, som brukes før den betalte saldoen.\n• Totalt tilgjengelig: de to til sammen.',
        },
        {
          heading: 'Kjøp kreditter',
          body: 'Velg et beløp og betal på Tamriks betalingsside, som åpnes i nettleseren. Den nye saldoen vises her når du kommer tilbake (eller trykk oppdateringspilen i tittellinjen).',
        },
        {
          heading: 'Refusjoner',
          body: 'Ubrukte kjøp kan refunderes fra historikklisten innenfor perioden Tamriks vilkår tillater.',
        },
        {
          heading: 'Lav saldo',
          body: 'Under varslingsgrensen blir saldoen gul, under den kritiske grensen rød, og et skrivebordsvarsel vises én gang per nivå. Automatisk påfylling kan fylle på for deg.',
        },
      ],
      tips: [
        'Velg visningsvaluta i tittellinjen; du faktureres alltid i USD.',
        'Sett opp e-postvarsler under Innstillinger > Varsler.',
      ],
    },
    ['/dashboard', '/profile'],
  ),
  entry(
    '/profile',
    'user',
    'main-app',
    220,
    {
      title: 'Profile and account',
      intro: 'Who you are signed in as, and your account’s figures.',
      sections: [
        { heading: "What's shown", body: 'Your name, e-mail, balance, any enterprise discount and your agent status.' },
        {
          heading: 'Refresh',
          body: 'The figures follow the refresh cadence you chose; press refresh to fetch them now.',
        },
        {
          heading: "Opening the maker's web site",
          body: 'Open Dashboard takes you to your account on Tamrik’s web site in the browser, signed in as the same user.',
        },
        {
          heading: 'Log out',
          body: 'Logging out removes the sign-in and the proxy key from your keyring. Conversations and other local data stay on this machine.',
        },
      ],
    },
    {
      title: 'Profil og konto',
      intro: 'Hvem du er innlogget som, og kontoens tall.',
      sections: [
        { heading: 'Hva som vises', body: 'Navn, e-post, saldo, eventuell bedriftsrabatt og agentstatus.' },
        {
          heading: 'Oppdater',
          body: 'Tallene følger oppdateringsfrekvensen du valgte; trykk oppdater for å hente dem nå.',
        },
        {
          heading: 'Åpne produsentens nettsted',
          body: 'Åpne dashbord tar deg til kontoen din på Tamriks nettsted i nettleseren, innlogget som samme bruker.',
        },
        {
          heading: 'Logg ut',
          body: 'Utlogging fjerner innloggingen og proxy-nøkkelen fra nøkkelringen. Samtaler og andre lokale data blir liggende på denne maskinen.',
        },
      ],
    },
    ['/credit-balance', '/dashboard'],
  ),
  entry(
    '/knowledge',
    'book-open',
    'knowledge',
    400,
    {
      title: 'Knowledge Base',
      intro: 'Documents you want the AI to know about. Pinned documents go along with every chat message as context.',
      sections: [
        {
          heading: 'Upload documents',
          body: 'Add text, Markdown, PDF, JSON or CSV files from your disk. Their text is extracted and stored in the local database.',
        },
        {
          heading: 'Pin documents',
          body: 'Pin a document to send it as context with your messages; unpin it to stop. Pinned text counts towards the tokens of each request.',
        },
        {
          heading: 'Add URL',
          body: 'Paste the address of a public web page, or pick one of your Chrome or Edge bookmarks, to store the page’s text.',
        },
        {
          heading: 'Delete documents',
          body: 'Delete removes the document from this machine. It does not touch the original file.',
        },
      ],
      tips: ['Pin only what the conversation needs: every pinned document makes each request larger.'],
    },
    {
      title: 'Kunnskapsbase',
      intro: 'Dokumenter du vil at AI-en skal kjenne til. Festede dokumenter sendes med hver chatmelding som kontekst.',
      sections: [
        {
          heading: 'Last opp dokumenter',
          body: 'Legg til tekst-, Markdown-, PDF-, JSON- eller CSV-filer fra disken. Teksten hentes ut og lagres i den lokale databasen.',
        },
        {
          heading: 'Fest dokumenter',
          body: 'Fest et dokument for å sende det som kontekst med meldingene; løsne det for å stoppe. Festet tekst teller med i tokenene for hver forespørsel.',
        },
        {
          heading: 'Legg til URL',
          body: 'Lim inn adressen til en offentlig nettside, eller velg et av bokmerkene dine fra Chrome eller Edge, for å lagre sidens tekst.',
        },
        { heading: 'Slett dokumenter', body: 'Slett fjerner dokumentet fra denne maskinen. Originalfilen røres ikke.' },
      ],
      tips: ['Fest bare det samtalen trenger: hvert festet dokument gjør hver forespørsel større.'],
    },
    ['/chat'],
  ),
  entry(
    '/analytics',
    'bar-chart-3',
    'main-app',
    230,
    {
      title: 'Token Analytics',
      intro: 'How many tokens you use and save, over time and per model.',
      sections: [
        { heading: 'Top cards', body: 'Totals for tokens used, tokens saved, cost and the average compression.' },
        {
          heading: 'Charts',
          body: 'Daily use and savings for the last 30 days, and the split between models. Hover a point for its figures.',
        },
      ],
      tips: ['A lower Token Budget level in the chat shows up here as higher savings.'],
    },
    {
      title: 'Token Analytics',
      intro: 'Hvor mange tokens du bruker og sparer, over tid og per modell.',
      sections: [
        {
          heading: 'Toppkort',
          body: 'Summer for brukte tokens, sparte tokens, kostnad og gjennomsnittlig komprimering.',
        },
        {
          heading: 'Grafer',
          body: 'Daglig forbruk og besparelse de siste 30 dagene, og fordelingen mellom modeller. Hold pekeren over et punkt for tallene.',
        },
      ],
      tips: ['Et lavere Token Budget-nivå i chatten vises her som høyere besparelse.'],
    },
    ['/dashboard', '/reports/total'],
  ),
  entry(
    '/lab',
    'flask-conical',
    'main-app',
    240,
    {
      title: 'Corvina Lab',
      intro:
        'Built-in tests that measure what the KESTREL service does for you: savings, memory, billing and isolation.',
      sections: [
        {
          heading: 'Scalability test',
          body: 'Runs a long multi-turn conversation and charts how the tokens sent per turn grow. With KESTREL the curve should flatten.',
        },
        {
          heading: 'Recall accuracy test',
          body: 'Plants facts early in a conversation and asks for them later, measuring recall rate, precision and latency.',
        },
        {
          heading: 'Interpreting results',
          body: 'Each run ends with a verdict and its figures. Results are kept locally, so you can compare runs and export them.',
        },
      ],
    },
    {
      title: 'Corvina Lab',
      intro:
        'Innebygde tester som måler hva KESTREL-tjenesten gjør for deg: besparelser, minne, fakturering og isolasjon.',
      sections: [
        {
          heading: 'Skaleringstest',
          body: 'Kjører en lang samtale over mange runder og viser hvordan tokenene per runde vokser. Med KESTREL skal kurven flate ut.',
        },
        {
          heading: 'Recall-nøyaktighetstest',
          body: 'Planter fakta tidlig i en samtale og spør etter dem senere, og måler recall-rate, presisjon og svartid.',
        },
        {
          heading: 'Tolke resultatene',
          body: 'Hver kjøring ender med en vurdering og tallene bak. Resultatene lagres lokalt, så du kan sammenligne kjøringer og eksportere dem.',
        },
      ],
    },
    ['/settings'],
  ),
  entry(
    '/settings',
    'settings',
    'settings',
    500,
    {
      title: 'Settings',
      intro: 'Your account, payment, look and the addresses Corvina talks to, grouped in tabs.',
      sections: [
        { heading: 'Account', body: 'Your profile and sign-in. Logging out keeps your local data.' },
        { heading: 'Payment mode', body: 'Switch between Corvina credits and your own provider keys.' },
        {
          heading: 'Appearance',
          body: 'Theme, language, display currency and whether the savings box shows under answers. Changes apply at once.',
        },
        { heading: 'Endpoints', body: 'The proxy and sign-in addresses. Change them only when Tamrik asks you to.' },
        { heading: 'Lab paths', body: 'Where the lab finds its test scripts, if you run your own.' },
        {
          heading: 'Alt+L hotkey',
          body: 'Alt+L opens and hides QuickChat from anywhere on your desktop while Corvina runs. It uses an X11 key grab, so on a pure Wayland session it works only in XWayland windows.',
        },
      ],
    },
    {
      title: 'Innstillinger',
      intro: 'Kontoen din, betaling, utseende og adressene Corvina snakker med, samlet i faner.',
      sections: [
        { heading: 'Konto', body: 'Profil og innlogging. Utlogging beholder de lokale dataene.' },
        { heading: 'Betalingsmodus', body: 'Bytt mellom Corvina-kreditter og egne leverandørnøkler.' },
        {
          heading: 'Utseende',
          body: 'Tema, språk, visningsvaluta og om spareboksen vises under svar. Endringer gjelder med en gang.',
        },
        { heading: 'Endepunkter', body: 'Proxy- og innloggingsadressene. Endre dem bare når Tamrik ber deg om det.' },
        { heading: 'Lab-stier', body: 'Hvor laben finner testskriptene, hvis du kjører egne.' },
        {
          heading: 'Alt+L-hurtigtast',
          body: 'Alt+L åpner og skjuler QuickChat fra hvor som helst på skrivebordet mens Corvina kjører. Den bruker en X11-tastegrab, så i en ren Wayland-økt virker den bare i XWayland-vinduer.',
        },
      ],
    },
    ['/settings/providers', '/my-api-keys', '/profile'],
  ),
  entry(
    '/settings/providers',
    'plug',
    'settings',
    510,
    {
      title: 'Providers',
      intro: 'The AI providers Corvina can reach, with their models and the state of your keys.',
      sections: [
        {
          heading: "What's shown",
          body: 'One card per provider: its models, whether you have a key for it and when the key was last tested.',
        },
        { heading: 'Click a provider', body: 'Opens its detail page with the full model catalogue and its prices.' },
        {
          heading: 'For credit customers',
          body: 'With Corvina credits you need no provider keys: every model is reached through the proxy and paid from your balance.',
        },
      ],
    },
    {
      title: 'Leverandører',
      intro: 'AI-leverandørene Corvina kan nå, med modellene og status for nøklene dine.',
      sections: [
        {
          heading: 'Hva som vises',
          body: 'Ett kort per leverandør: modellene, om du har nøkkel og når nøkkelen sist ble testet.',
        },
        { heading: 'Klikk en leverandør', body: 'Åpner detaljsiden med hele modellkatalogen og prisene.' },
        {
          heading: 'For kredittkunder',
          body: 'Med Corvina-kreditter trenger du ingen leverandørnøkler: alle modeller nås gjennom proxyen og betales fra saldoen.',
        },
      ],
    },
    ['/settings', '/my-api-keys'],
  ),
  entry(
    '/settings/providers/:slug',
    'plug-zap',
    'settings',
    520,
    {
      title: 'Provider detail page',
      intro: 'One provider in detail: its models, prices and your key.',
      sections: [
        {
          heading: 'Model catalog',
          body: 'Every model of the provider with input and output prices per 1,000 tokens and whether your account may use it.',
        },
        {
          heading: 'API keys (Own Key mode only)',
          body: 'Add, replace, test or switch off your key for this provider. The key itself is kept in your keyring.',
        },
        {
          heading: 'Fetch balance',
          body: 'Where the provider offers it, shows what is left on your account with them.',
        },
      ],
    },
    {
      title: 'Leverandør-detaljside',
      intro: 'Én leverandør i detalj: modeller, priser og nøkkelen din.',
      sections: [
        {
          heading: 'Modellkatalog',
          body: 'Alle leverandørens modeller med inn- og utpris per 1 000 tokens og om kontoen din kan bruke dem.',
        },
        {
          heading: 'API-nøkler (bare Egen nøkkel-modus)',
          body: 'Legg til, bytt, test eller slå av nøkkelen for denne leverandøren. Selve nøkkelen lagres i nøkkelringen.',
        },
        { heading: 'Hent saldo', body: 'Der leverandøren tilbyr det, vises hva som er igjen på kontoen hos dem.' },
      ],
    },
    ['/settings/providers', '/my-api-keys'],
  ),
  entry(
    '/my-api-keys',
    'key',
    'settings',
    530,
    {
      title: 'My API Keys',
      intro: 'Your own provider keys, for the Own Key payment mode.',
      sections: [
        {
          heading: 'List',
          body: 'Each key with its provider, the first characters, whether it is active and the last test result.',
        },
        {
          heading: 'Add a key',
          body: 'Paste the key; Corvina recognises the provider from its form and tests it. The key goes to your keyring and, in short form, to your account.',
        },
        {
          heading: 'Revoke a key',
          body: 'Removes the key from Corvina and your account. Revoke it at the provider as well if it may have leaked.',
        },
      ],
      tips: ['Keys never go into the database or a plain file on disk.'],
    },
    {
      title: 'Mine API-nøkler',
      intro: 'Egne leverandørnøkler, for betalingsmodusen Egen nøkkel.',
      sections: [
        {
          heading: 'Liste',
          body: 'Hver nøkkel med leverandør, de første tegnene, om den er aktiv og siste testresultat.',
        },
        {
          heading: 'Legg til en nøkkel',
          body: 'Lim inn nøkkelen; Corvina kjenner igjen leverandøren på formen og tester den. Nøkkelen går til nøkkelringen og, i kortform, til kontoen din.',
        },
        {
          heading: 'Trekk tilbake en nøkkel',
          body: 'Fjerner nøkkelen fra Corvina og kontoen. Trekk den også tilbake hos leverandøren hvis den kan ha lekket.',
        },
      ],
      tips: ['Nøkler havner aldri i databasen eller i en vanlig fil på disken.'],
    },
    ['/settings/providers'],
  ),
  entry(
    '/green-ai',
    'leaf',
    'main-app',
    250,
    {
      title: 'Green AI',
      intro: 'The environmental side of your savings: energy, water, CO₂ and GPU time that compression avoided.',
      sections: [
        {
          heading: 'Calculation basis',
          body: 'The figures come from the tokens saved, multiplied by per-token factors that Tamrik publishes and updates.',
        },
        {
          heading: 'Comparison',
          body: 'Each figure is set against something familiar, such as kilometres driven or hours of a light bulb.',
        },
      ],
    },
    {
      title: 'Green AI',
      intro: 'Miljøsiden av besparelsene: energi, vann, CO₂ og GPU-tid som komprimeringen unngikk.',
      sections: [
        {
          heading: 'Beregningsgrunnlag',
          body: 'Tallene kommer fra sparte tokens, multiplisert med faktorer per token som Tamrik publiserer og oppdaterer.',
        },
        {
          heading: 'Sammenligning',
          body: 'Hvert tall settes opp mot noe kjent, som kjørte kilometer eller timer med en lyspære.',
        },
      ],
    },
    ['/analytics', '/reports/klima'],
  ),
  entry(
    '/reports',
    'file-bar-chart',
    'reports',
    600,
    {
      title: 'Reports',
      intro: 'Ready-made reports of your use, savings and compliance.',
      sections: [
        {
          heading: 'Available reports',
          body: '• Climate report\n• Total report\n• Models report\n• KESTREL report\n• Compliance report',
        },
        {
          heading: 'Export',
          body: 'Reports are saved as PDF; the climate figures can also be exported as CSV and as an XBRL sustainability file. A save dialog asks where.',
        },
      ],
    },
    {
      title: 'Rapporter',
      intro: 'Ferdige rapporter om forbruk, besparelser og etterlevelse.',
      sections: [
        {
          heading: 'Tilgjengelige rapporter',
          body: '• Klimarapport\n• Totalrapport\n• Modellrapport\n• KESTREL-rapport\n• Compliance-rapport',
        },
        {
          heading: 'Eksport',
          body: 'Rapportene lagres som PDF; klimatallene kan også eksporteres som CSV og som en XBRL-bærekraftsfil. En lagringsdialog spør hvor.',
        },
      ],
    },
    ['/analytics', '/dashboard'],
  ),
  entry(
    '/reports/klima',
    'leaf',
    'reports',
    610,
    {
      title: 'Climate report',
      intro: 'Your AI use in environmental terms, for sustainability reporting.',
      sections: [
        {
          heading: 'Contents',
          body: 'Energy, water, CO₂ and GPU hours saved in the period, with the factors used, ready for PDF, CSV or XBRL export.',
        },
      ],
    },
    {
      title: 'Klimarapport',
      intro: 'AI-bruken din i miljøtall, for bærekraftsrapportering.',
      sections: [
        {
          heading: 'Innhold',
          body: 'Energi, vann, CO₂ og GPU-timer spart i perioden, med faktorene som er brukt, klart for eksport som PDF, CSV eller XBRL.',
        },
      ],
    },
    ['/green-ai', '/reports'],
  ),
  entry(
    '/reports/total',
    'file-text',
    'reports',
    620,
    {
      title: 'Total report',
      intro: 'Everything in one document: use, cost and savings.',
      sections: [
        {
          heading: "What's included",
          body: 'Tokens used and saved, cost with and without Corvina, top models and conversations.',
        },
        { heading: 'Period', body: 'Pick the month or a custom range before you create the report.' },
      ],
    },
    {
      title: 'Totalrapport',
      intro: 'Alt i ett dokument: forbruk, kostnad og besparelser.',
      sections: [
        {
          heading: 'Hva som er med',
          body: 'Brukte og sparte tokens, kostnad med og uten Corvina, de mest brukte modellene og samtalene.',
        },
        { heading: 'Periode', body: 'Velg måned eller egendefinert periode før du lager rapporten.' },
      ],
    },
    ['/analytics', '/reports'],
  ),
  entry(
    '/reports/models',
    'cpu',
    'reports',
    630,
    {
      title: 'Models report',
      intro: 'How your use divides between models.',
      sections: [
        {
          heading: 'Contents',
          body: 'Requests, tokens, cost and savings per model, with each model’s share of the total.',
        },
        { heading: 'Use case', body: 'Find out whether a cheaper model would do for most of your work.' },
      ],
    },
    {
      title: 'Modellrapport',
      intro: 'Hvordan bruken fordeler seg mellom modellene.',
      sections: [
        {
          heading: 'Innhold',
          body: 'Forespørsler, tokens, kostnad og besparelse per modell, med hver modells andel av totalen.',
        },
        { heading: 'Bruksområde', body: 'Finn ut om en billigere modell holder for det meste av arbeidet ditt.' },
      ],
    },
    ['/analytics', '/reports'],
  ),
  entry(
    '/reports/kestrel',
    'gauge',
    'reports',
    640,
    {
      title: 'KESTREL report',
      intro: 'What the KESTREL engine did with your requests.',
      sections: [
        {
          heading: 'Compression pattern',
          body: 'How much each request was compressed, by budget level and over time.',
        },
        { heading: 'Recall stats', body: 'How often earlier facts were recalled, and from how many sources.' },
      ],
    },
    {
      title: 'KESTREL-rapport',
      intro: 'Hva KESTREL-motoren gjorde med forespørslene dine.',
      sections: [
        {
          heading: 'Komprimeringsmønster',
          body: 'Hvor mye hver forespørsel ble komprimert, per budsjettnivå og over tid.',
        },
        { heading: 'Recall-statistikk', body: 'Hvor ofte tidligere fakta ble hentet fram, og fra hvor mange kilder.' },
      ],
    },
    ['/analytics', '/lab'],
  ),
  entry(
    '/reports/compliance',
    'shield-check',
    'reports',
    650,
    {
      title: 'Compliance report',
      intro: 'A record of how AI was used, for auditors and the EU AI Act.',
      sections: [
        {
          heading: 'Data points',
          body: 'Models used, sign-ins, exports and settings changes from the audit log, with dates and users.',
        },
        { heading: 'Use case', body: 'Hand it to your compliance officer or keep it with your yearly documentation.' },
      ],
    },
    {
      title: 'Compliance-rapport',
      intro: 'En oversikt over hvordan AI ble brukt, for revisorer og EUs KI-forordning.',
      sections: [
        {
          heading: 'Datapunkter',
          body: 'Brukte modeller, innlogginger, eksporter og innstillingsendringer fra audit-loggen, med datoer og brukere.',
        },
        {
          heading: 'Bruksområde',
          body: 'Gi den til den som har ansvar for etterlevelse, eller arkiver den med årsdokumentasjonen.',
        },
      ],
    },
    ['/logs/audit', '/reports'],
  ),
  entry(
    '/logs',
    'list-tree',
    'logs',
    700,
    {
      title: 'Logs',
      intro: 'The detailed records behind the figures.',
      sections: [
        {
          heading: 'Pick a log',
          body: '• Request log: every chat request.\n• Audit log: sign-ins, exports and settings changes.\n• Recall log: facts KESTREL recalled.',
        },
      ],
    },
    {
      title: 'Logger',
      intro: 'De detaljerte oppføringene bak tallene.',
      sections: [
        {
          heading: 'Velg en logg',
          body: '• Forespørselslogg: hver chatforespørsel.\n• Audit-logg: innlogginger, eksporter og innstillingsendringer.\n• Recall-logg: fakta KESTREL hentet fram.',
        },
      ],
    },
    ['/logs/requests', '/logs/audit', '/logs/recall'],
  ),
  entry(
    '/logs/requests',
    'list',
    'logs',
    710,
    {
      title: 'Request log',
      intro: 'One row per chat request.',
      sections: [
        { heading: 'Columns', body: 'Time, model, tokens in and out, tokens saved, cost and the request id.' },
        { heading: 'Filtering', body: 'Filter by period, model or text, and export the rows as CSV.' },
      ],
    },
    {
      title: 'Forespørselslogg',
      intro: 'Én rad per chatforespørsel.',
      sections: [
        { heading: 'Kolonner', body: 'Tid, modell, tokens inn og ut, sparte tokens, kostnad og forespørsels-id.' },
        { heading: 'Filtrering', body: 'Filtrer på periode, modell eller tekst, og eksporter radene som CSV.' },
      ],
    },
    ['/logs', '/analytics'],
  ),
  entry(
    '/logs/audit',
    'shield',
    'logs',
    720,
    {
      title: 'Audit log',
      intro: 'Security-relevant events on this machine.',
      sections: [
        {
          heading: 'Use case',
          body: 'See who signed in, what was exported and which settings changed, for example when your organisation asks for an audit trail. Entries older than two years are removed.',
        },
      ],
    },
    {
      title: 'Audit-logg',
      intro: 'Sikkerhetsrelevante hendelser på denne maskinen.',
      sections: [
        {
          heading: 'Bruksområde',
          body: 'Se hvem som logget inn, hva som ble eksportert og hvilke innstillinger som ble endret, for eksempel når organisasjonen ber om et revisjonsspor. Oppføringer eldre enn to år slettes.',
        },
      ],
    },
    ['/logs', '/profile'],
  ),
  entry(
    '/logs/recall',
    'brain',
    'logs',
    730,
    {
      title: 'Recall log',
      intro: 'What KESTREL remembered for you.',
      sections: [
        {
          heading: 'Contents',
          body: 'Each recall with its conversation, the keywords that triggered it and the sources it drew on.',
        },
      ],
    },
    {
      title: 'Recall-logg',
      intro: 'Hva KESTREL husket for deg.',
      sections: [
        { heading: 'Innhold', body: 'Hver recall med samtalen, nøkkelordene som utløste den og kildene den brukte.' },
      ],
    },
    ['/logs', '/lab'],
  ),
  entry(
    '/help',
    'help-circle',
    'support',
    800,
    {
      title: 'Help',
      intro: 'The user manual: articles, frequently asked questions and keyboard shortcuts.',
      sections: [
        {
          heading: 'Search',
          body: 'Type in the search field to search titles and texts of articles and questions. The results follow your typing after a short pause.',
        },
        { heading: 'Categories', body: 'Pick a category to show only its articles; All shows every article.' },
        {
          heading: 'Demo messages',
          body: 'Help > Test KVX in the menu bar opens ready-made prompts that show compression, trust scores and recall.',
        },
        { heading: 'Shortcuts', body: 'The box at the bottom lists the keyboard shortcuts of the whole program.' },
      ],
    },
    {
      title: 'Hjelp',
      intro: 'Brukermanualen: artikler, ofte stilte spørsmål og hurtigtaster.',
      sections: [
        {
          heading: 'Søk',
          body: 'Skriv i søkefeltet for å søke i titler og tekster i artikler og spørsmål. Resultatene følger skrivingen etter en kort pause.',
        },
        { heading: 'Kategorier', body: 'Velg en kategori for å vise bare dens artikler; Alle viser alle.' },
        {
          heading: 'Demo-meldinger',
          body: 'Hjelp > Test KVX i menylinjen åpner ferdige prompter som viser komprimering, tillitsscore og recall.',
        },
        { heading: 'Hurtigtaster', body: 'Boksen nederst viser hurtigtastene i hele programmet.' },
      ],
    },
    ['/help/demo'],
    [{ keys: 'F1', en: 'Open page-specific help', nb: 'Åpne side-spesifikk hjelp' }],
  ),
  entry(
    '/help/demo',
    'message-square',
    'support',
    810,
    {
      title: 'Demo messages',
      intro: 'Twenty prompts that show what Corvina and KESTREL do.',
      sections: [
        {
          heading: 'Use',
          body: 'Press Copy on a card: the prompt goes to the clipboard and into the chat field, ready for you to send.',
        },
        {
          heading: 'Demo types',
          body: '• Short and business prompts: everyday use.\n• Long documents: the biggest compression.\n• Reasoning: trust scores.\n• Context buildup: recall.\n• Norwegian: language handling.',
        },
      ],
    },
    {
      title: 'Demo-meldinger',
      intro: 'Tjue prompter som viser hva Corvina og KESTREL gjør.',
      sections: [
        {
          heading: 'Bruk',
          body: 'Trykk Kopier på et kort: prompten legges på utklippstavlen og i chatfeltet, klar til å sendes.',
        },
        {
          heading: 'Demotyper',
          body: '• Korte spørsmål og forretningsprompter: daglig bruk.\n• Lange dokumenter: størst komprimering.\n• Resonnement: tillitsscore.\n• Kontekstbygging: recall.\n• Norsk: språkhåndtering.',
        },
      ],
    },
    ['/chat', '/help'],
  ),
  entry(
    '/quickchat',
    'zap',
    'main-app',
    260,
    {
      title: 'QuickChat',
      intro: 'A small window for one-off questions, always at hand.',
      sections: [
        {
          heading: 'Open QuickChat',
          body: 'Press Alt+L anywhere on your desktop; press it again to hide the window. Corvina keeps running in the tray.',
        },
        {
          heading: 'Send a message',
          body: 'Type and press Enter. Each question starts a new conversation, which you can open in the main window later.',
        },
        {
          heading: 'Requirements',
          body: 'You must be signed in, and Corvina must be running. The shortcut needs an X11 or XWayland session.',
        },
      ],
    },
    {
      title: 'QuickChat',
      intro: 'Et lite vindu for enkeltspørsmål, alltid for hånden.',
      sections: [
        {
          heading: 'Åpne QuickChat',
          body: 'Trykk Alt+L hvor som helst på skrivebordet; trykk igjen for å skjule vinduet. Corvina fortsetter å kjøre i systemstatusfeltet.',
        },
        {
          heading: 'Send en melding',
          body: 'Skriv og trykk Enter. Hvert spørsmål starter en ny samtale, som du senere kan åpne i hovedvinduet.',
        },
        {
          heading: 'Krav',
          body: 'Du må være innlogget, og Corvina må kjøre. Hurtigtasten krever en X11- eller XWayland-økt.',
        },
      ],
    },
    ['/chat'],
    [
      { keys: 'Alt+L', en: 'Open/close QuickChat', nb: 'Åpne/lukke QuickChat' },
      { keys: 'Enter', en: 'Send message', nb: 'Send melding' },
      { keys: 'Esc', en: 'Close QuickChat', nb: 'Lukk QuickChat' },
    ],
  ),
];
